/*
 * Drives a tab view through its public calls and the shared user defaults, and checks the
 * messages, layout and signals that come back. Tests of messages attach a RecordingDelegate and
 * compare its log with the expected sequence. Tests of layout compare the geometry of tabBarView,
 * the strip on top, with that of tabView, the content below it. Defaults written by one test would
 * still be there for the next, so init removes the three keys in use before every run. Most
 * expected rectangles come from a strip 22 high in a view 300 high, which leaves 278 for the
 * content.
 */
#include "HTSRTabBarItemCellProtocol.h"
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKSRTBISafariStyleCell.h"
#include "TWKSRTabBarView.h"
#include "TWKSRTabView.h"
#include "TWKSRTabViewItem.h"
#include "TWKSplitView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// Records every delegate message as "should A", "will A", "did A", "count 3".
class RecordingDelegate : public QObject, public TWKSRTabViewDelegate
{
public:
    // Entries stay until a test clears them, so a test that checks several calls in turn clears
    // the log in between; otherwise the older entries would be part of the next comparison.
    QStringList log;

    // Agrees to every selection, so will and did are expected after each should. Items are told
    // apart by their labels alone.
    bool srTabViewShouldSelectTabViewItem(TWKSRTabView*, TWKSRTabViewItem* item) override
    {
        log.append(QStringLiteral("should ") + item->label());
        return true;
    }
    void srTabViewWillSelectTabViewItem(TWKSRTabView*, TWKSRTabViewItem* item) override
    {
        log.append(QStringLiteral("will ") + item->label());
    }
    void srTabViewDidSelectTabViewItem(TWKSRTabView*, TWKSRTabViewItem* item) override
    {
        log.append(QStringLiteral("did ") + item->label());
    }
    // The count is read from the view while the message is handled, so the entry also proves that
    // the items were already updated when it was sent: the first item added gives "count 1", not
    // "count 0".
    void srTabViewDidChangeNumberOfTabViewItems(TWKSRTabView* view) override
    {
        log.append(QStringLiteral("count %1").arg(view->numberOfItems()));
    }
};

// The three entries of one complete selection, in the order the view must send them. Two such
// lists are joined with + where a test expects two selections in a row.
QStringList series(const QString& label)
{
    return {QStringLiteral("should ") + label, QStringLiteral("will ") + label,
            QStringLiteral("did ") + label};
}

// Keys that the view passes on arrive here.
class KeyCatcher : public QWidget
{
public:
    // Key codes in order of arrival. The modifiers held are not kept, so Ctrl and comma are
    // recorded as plain Key_Comma.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The modifier keys' own presses are not what is looked for.
        if (!QList<int>{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}.contains(event->key()))
            keys.append(event->key());
    }
};

// A value written here reaches views that already exist, which the tests of live changes rely on,
// and it outlasts the test that wrote it until init removes it.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills a table for the slot of the same name, which then runs once per row and fetches its values
// by column name, so the names and types in QFETCH must match those in addColumn.
class TestTWKSRTabView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addingSelectsTheNewItemThenGoesBack();
    void removingTheSelectedItemSelectsTheMostRecentOne();
    void removeAllItemsEmptiesLabelsAndHistory();
    void onlyAnItemWithAViewArgumentIsAdded();
    void contentViewsAreFoundAndShownOneAtATime();
    void theStripShowsAndTheContentKeepsItsBottomEdge_data();
    void theStripShowsAndTheContentKeepsItsBottomEdge();
    void aSecondItemBringsTheStripBack();
    void widthsFallBackToDifferentValuesAtCreationAndOnAChange();
    void liveDefaultsResizeTheTabs_data();
    void liveDefaultsResizeTheTabs();
    void theStyleDefaultChoosesAmongRegisteredCellClasses();
    void commaAndFullStopAskForTheNeighbouringTab_data();
    void commaAndFullStopAskForTheNeighbouringTab();
    void indicesOutsideTheItemsAreIgnoredWithOneLine_data();
    void indicesOutsideTheItemsAreIgnoredWithOneLine();
    void theLoaderBuildsItAndItLaysItselfOut();
};

// Qt Test calls this before each test function and, where there is a data table, before each row.
// Without it the row "minimum 200" would leave its value behind for the next row, which expects
// widths that start from no stored default.
void TestTWKSRTabView::init()
{
    for (const char* key : {"tabDefaultWidth", "tabMinWidth", "tabStyleClassName"})
        defaults().removeObjectForKey(QLatin1String(key));
}

void TestTWKSRTabView::addingSelectsTheNewItemThenGoesBack()
{
    TWKSRTabView view;
    RecordingDelegate recorder;
    view.setDelegate(&recorder);

    // The first item is selected even without select: there is nothing to go back to.
    view.addItemWithLabel(QStringLiteral("A"), nullptr);
    QCOMPARE(recorder.log, series(QStringLiteral("A")) << QStringLiteral("count 1"));
    QCOMPARE(view.selectedIndex(), 0);

    // Without select the delegate sees the new item selected, then the previous one again; the
    // count comes once, after both.
    recorder.log.clear();
    view.addItemWithLabel(QStringLiteral("B"), nullptr);
    // Seven entries: three for B, three for A and one count. The selected index is 0 before and
    // after, so the log alone can show that B was selected in between.
    QCOMPARE(recorder.log, series(QStringLiteral("B")) + series(QStringLiteral("A"))
                               << QStringLiteral("count 2"));
    QCOMPARE(view.selectedIndex(), 0);

    recorder.log.clear();
    view.addItemWithLabel(QStringLiteral("C"), nullptr, true);
    // With select there is no way back: no series for A follows, and index 2 stays selected.
    QCOMPARE(recorder.log, series(QStringLiteral("C")) << QStringLiteral("count 3"));
    QCOMPARE(view.selectedIndex(), 2);
    QCOMPARE(view.labelAtIndex(1), QStringLiteral("B"));
    // The strip must hold one cell per item, whether or not the item was added with select.
    QCOMPARE(view.tabBarView()->cells().size(), size_t(3));
}

void TestTWKSRTabView::removingTheSelectedItemSelectsTheMostRecentOne()
{
    TWKSRTabView view;
    RecordingDelegate recorder;
    // Each addition without select picks the new item and then A again, so after the loop A is the
    // most recent, with B, C and D before it in that order. The next two calls move C and then A
    // to the end.
    for (const char* label : {"A", "B", "C", "D"})
        view.addItemWithLabel(QLatin1String(label), nullptr);
    view.selectItemAtIndex(2);
    view.selectItemAtIndex(0);
    // Attached after the setup, so that the log is still empty when the first removal begins.
    view.setDelegate(&recorder);

    // History, oldest first: B, D (added after A), C, A. Removing A selects C in one series.
    view.removeItemAtIndex(0);
    QCOMPARE(recorder.log, series(QStringLiteral("C")) << QStringLiteral("count 3"));
    // C was at index 2 and moves down to 1 when A goes.
    QCOMPARE(view.selectedIndex(), 1);
    QCOMPARE(view.labelAtIndex(0), QStringLiteral("B"));

    // An item that is not selected goes without a selection series.
    recorder.log.clear();
    // B is at index 0 now and C, at 1, is selected. Removing B shifts the selection to index 0
    // without a message, which is why C is looked up by its label afterwards.
    view.removeItemAtIndex(0);
    QCOMPARE(recorder.log, QStringList{QStringLiteral("count 2")});
    QCOMPARE(view.labelAtIndex(view.selectedIndex()), QStringLiteral("C"));

    // Then D, the most recent of the rest; then the last item leaves nothing selected.
    recorder.log.clear();
    view.removeItemAtIndex(0);
    QCOMPARE(recorder.log, series(QStringLiteral("D")) << QStringLiteral("count 1"));
    recorder.log.clear();
    view.removeItemAtIndex(0);
    QCOMPARE(recorder.log, QStringList{QStringLiteral("count 0")});
    QCOMPARE(view.selectedIndex(), -1);
    QCOMPARE(view.viewOfSelectedTabViewItem(), nullptr);
    QVERIFY(view.tabBarView()->cells().empty());
}

void TestTWKSRTabView::removeAllItemsEmptiesLabelsAndHistory()
{
    TWKSRTabView view;
    RecordingDelegate recorder;
    // QPointer becomes null when its widget is destroyed, so it can show that the view deletes the
    // content it was given.
    QPointer<QWidget> content = new QWidget;
    view.addItemWithLabel(QStringLiteral("A"), content);
    view.addItemWithLabel(QStringLiteral("B"), nullptr);
    view.setDelegate(&recorder);
    view.removeAllItems();
    // A was selected and B could have taken its place, yet no selection is announced. Removing
    // everything sends one count for the whole call and not one per item.
    QCOMPARE(recorder.log, QStringList{QStringLiteral("count 0")});
    QCOMPARE(view.numberOfItems(), 0);
    QCOMPARE(view.selectedIndex(), -1);
    // A deletion asked for with deleteLater waits for an event loop, and none runs inside this
    // test. Sending the DeferredDelete events by hand carries it out before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!content);

    recorder.log.clear();
    view.removeAllItems(); // nothing to remove: nothing to tell
    QVERIFY(recorder.log.isEmpty());
    // The emptied view has to behave like a new one: the next item gets index 0 and is selected
    // without being asked for.
    view.addItemWithLabel(QStringLiteral("C"), nullptr);
    QCOMPARE(view.labelAtIndex(0), QStringLiteral("C"));
    QCOMPARE(view.selectedIndex(), 0);
}

void TestTWKSRTabView::onlyAnItemWithAViewArgumentIsAdded()
{
    TWKSRTabView view;
    // A label alone leaves the view empty, while an explicit nullptr counts as a view argument and
    // adds an item that has no content.
    view.addItemWithLabel(QStringLiteral("A"));
    QCOMPARE(view.numberOfItems(), 0);
    view.addItemWithLabel(QStringLiteral("A"), nullptr);
    QCOMPARE(view.numberOfItems(), 1);
    // The cast also proves that the view made an item of its own type. The check for null has to
    // come before the two calls through the pointer.
    auto* item = dynamic_cast<TWKSRTabViewItem*>(view.tabView()->tabViewItemAtIndex(0));
    QVERIFY(item);
    QVERIFY(!item->isLoading());
    QCOMPARE(item->tabBarView(), view.tabBarView());
}

void TestTWKSRTabView::contentViewsAreFoundAndShownOneAtATime()
{
    TWKSRTabView view;
    view.resize(400, 300);
    auto* first = new QWidget;
    auto* second = new QWidget;
    view.addItemWithLabel(QStringLiteral("A"), first);
    view.addItemWithLabel(QStringLiteral("B"), second);
    // A Qt child widget is visible only while its ancestors are, so without this call both
    // visibility checks would see false.
    view.show();
    QCOMPARE(view.viewAtIndex(1), second);
    QCOMPARE(view.indexOfView(second), 1);
    // Null is not matched to an item, and neither is a widget that was never added: both give -1.
    QCOMPARE(view.indexOfView(nullptr), -1);
    QWidget stranger;
    QCOMPARE(view.indexOfView(&stranger), -1);
    QCOMPARE(view.viewOfSelectedTabViewItem(), first);
    QVERIFY(first->isVisible());
    QVERIFY(!second->isVisible());
    // mapTo gives the position in the view's own coordinates, whatever widgets lie between. The
    // content starts below the strip at 22 and is 300 - 22 = 278 high.
    QCOMPARE(first->mapTo(&view, QPoint(0, 0)), QPoint(0, 22));
    QCOMPARE(first->size(), QSize(400, 278));

    view.selectItemAtIndex(1);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    view.setLabel(QStringLiteral("Renamed"), 1);
    QCOMPARE(view.labelAtIndex(1), QStringLiteral("Renamed"));
    // The new label must reach the cell in the strip as well as the item.
    QCOMPARE(view.tabBarView()->cells().at(1)->stringValue(), QStringLiteral("Renamed"));
}

// The content starts at 22 under a visible strip, at 1 under the separator line and at 0 with
// neither, and its height is 300 less that start. The strip needs shown, and then either shown
// always or a second item. So three items with shown off still give no strip, and the content
// starts at 1.
void TestTWKSRTabView::theStripShowsAndTheContentKeepsItsBottomEdge_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("shownAlways");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<bool>("stripVisible");
    QTest::addColumn<QRect>("content");
    QTest::newRow("shown always, one item") << 1 << true << true << true << true << QRect(0, 22, 400, 278);
    QTest::newRow("one item, separator") << 1 << true << false << true << false << QRect(0, 1, 400, 299);
    QTest::newRow("one item, no separator") << 1 << true << false << false << false << QRect(0, 0, 400, 300);
    QTest::newRow("two items") << 2 << true << false << true << true << QRect(0, 22, 400, 278);
    QTest::newRow("no items, shown always") << 0 << true << true << true << true << QRect(0, 22, 400, 278);
    QTest::newRow("not shown, whatever the count")
        << 3 << false << true << true << false << QRect(0, 1, 400, 299);
}

void TestTWKSRTabView::theStripShowsAndTheContentKeepsItsBottomEdge()
{
    QFETCH(int, items);
    QFETCH(bool, shown);
    QFETCH(bool, shownAlways);
    QFETCH(bool, separator);
    QFETCH(bool, stripVisible);
    QFETCH(QRect, content);
    QWidget window;
    // The view inherits this palette, so the separator and the background have known greys and the
    // pixel test does not depend on the desktop's theme.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    window.setPalette(palette);
    auto* view = new TWKSRTabView(&window);
    view->setGeometry(0, 0, 400, 300);
    // A new view starts with all three switches on. The rows that turn one off therefore test a
    // real change.
    QVERIFY(view->isTabShown() && view->isTabShownAlways() && view->isSeparatorShown());
    for (int i = 0; i < items; ++i) {
        // Opaque content, as a session's scroll view is.
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        content->setPalette(QPalette(Qt::white));
        view->addItemWithLabel(QStringLiteral("T%1").arg(i), content);
    }
    view->setTabShown(shown);
    view->setTabShownAlways(shownAlways);
    view->setSeparatorShow(separator);
    window.show();
    QCOMPARE(view->tabBarView()->isVisible(), stripVisible);
    QCOMPARE(view->tabView()->geometry(), content);
    // The strip keeps its frame even in the rows where it is hidden.
    QCOMPARE(view->tabBarView()->geometry(), QRect(0, 0, 400, 22));

    // The separator is the top line; it shows when the content leaves it free.
    const QImage image = window.grab().toImage();
    // The pixel lies in the middle of the top line. With the separator it has the Mid grey, 160;
    // without it the white content begins at 0 and gives 255. A visible strip occupies that line
    // itself, so nothing is compared then.
    if (!stripVisible)
        QCOMPARE(qGray(image.pixel(200, 0)), separator ? 160 : 255);

    // The view grows and shrinks with its frame and the content keeps its bottom edge.
    view->resize(500, 200);
    // A start of 22 gives a height of 200 - 22 = 178 and a start of 1 gives 199, so the bottom
    // edge is at 200 in both cases.
    QCOMPARE(view->tabView()->geometry(), QRect(0, content.y(), 500, 200 - content.y()));
}

void TestTWKSRTabView::aSecondItemBringsTheStripBack()
{
    TWKSRTabView view;
    view.resize(400, 300);
    // From here the number of items decides: one hides the strip, two bring it back, and removing
    // the second hides it again, with no layout call from the test.
    view.setTabShownAlways(false);
    view.addItemWithLabel(QStringLiteral("A"), nullptr);
    view.show();
    QVERIFY(!view.tabBarView()->isVisible());
    view.addItemWithLabel(QStringLiteral("B"), nullptr);
    QVERIFY(view.tabBarView()->isVisible());
    QCOMPARE(view.tabView()->geometry(), QRect(0, 22, 400, 278));
    // The cell of A, which was added while the strip was hidden, must be there too.
    QCOMPARE(view.tabBarView()->cells().size(), size_t(2));
    view.removeItemAtIndex(1);
    QVERIFY(!view.tabBarView()->isVisible());
}

// A minimum width of 0 becomes 60 when a view finds it at creation, but 100 when it arrives later.
// The default width falls back to 180 in both cases. Making the two minimum fallbacks equal would
// break this test.
void TestTWKSRTabView::widthsFallBackToDifferentValuesAtCreationAndOnAChange()
{
    defaults().setInteger(0, QStringLiteral("tabMinWidth"));
    auto view = std::make_unique<TWKSRTabView>();
    QCOMPARE(view->tabMinWidth(), 60);
    QCOMPARE(view->tabDefaultWidth(), 180);
    QCOMPARE(view->tabBarView()->tabMinWidth(), 60);
    QCOMPARE(view->tabBarView()->tabDefaultWidth(), 180);
    QCOMPARE(view->tabBarStyle(), 101);

    // 0 is already stored, so 70 goes in between to make the second 0 a real change.
    defaults().setInteger(70, QStringLiteral("tabMinWidth"));
    defaults().setInteger(0, QStringLiteral("tabMinWidth"));
    QCOMPARE(view->tabMinWidth(), 100);
    QCOMPARE(view->tabBarView()->tabMinWidth(), 100);

    defaults().setInteger(90, QStringLiteral("tabMinWidth"));
    defaults().setInteger(200, QStringLiteral("tabDefaultWidth"));
    // A fresh view is needed to test reading at creation, because the earlier one met 90 and 200
    // as changes.
    view = std::make_unique<TWKSRTabView>();
    QCOMPARE(view->tabMinWidth(), 90);
    QCOMPARE(view->tabDefaultWidth(), 200);
    defaults().removeObjectForKey(QStringLiteral("tabDefaultWidth"));
    // Removing the key counts as a change too, and the existing view goes back to its fallback.
    QCOMPARE(view->tabDefaultWidth(), 180);
}

// The view keeps the stored number, or a fallback for 0, while the strip refuses 2000 and 30 and
// stays at 180 and 60. Three tabs of 180 take 540 of the 576 and keep their width. With a minimum
// of 200 three tabs would need 600, so there is room for two.
void TestTWKSRTabView::liveDefaultsResizeTheTabs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("viewWidth");   // what the view keeps
    QTest::addColumn<int>("stripWidth");  // what the strip takes
    QTest::addColumn<double>("tabWidth"); // three tabs in a 600-wide strip (576 to share)
    QTest::newRow("default width 150") << "tabDefaultWidth" << 150 << 150 << 150 << 150.0;
    QTest::newRow("default width 2000 is not taken") << "tabDefaultWidth" << 2000 << 2000 << 180 << 180.0;
    QTest::newRow("default width 0 falls back to 180") << "tabDefaultWidth" << 0 << 180 << 180 << 180.0;
    QTest::newRow("minimum 200: two tabs fit") << "tabMinWidth" << 200 << 200 << 200 << 200.0;
    QTest::newRow("minimum 30 is not taken") << "tabMinWidth" << 30 << 30 << 60 << 180.0;
    QTest::newRow("minimum 0 falls back to 100") << "tabMinWidth" << 0 << 100 << 100 << 180.0;
}

void TestTWKSRTabView::liveDefaultsResizeTheTabs()
{
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(int, viewWidth);
    QFETCH(int, stripWidth);
    QFETCH(double, tabWidth);
    TWKSRTabView view;
    view.resize(600, 200);
    for (const char* label : {"A", "B", "C"})
        view.addItemWithLabel(QLatin1String(label), nullptr);
    view.show();
    // Written after the view is shown, so the widths below come from its reaction to the change
    // and not from its creation.
    defaults().setInteger(value, key);
    const bool isMinimum = key == QLatin1String("tabMinWidth");
    QCOMPARE(isMinimum ? view.tabMinWidth() : view.tabDefaultWidth(), viewWidth);
    QCOMPARE(isMinimum ? view.tabBarView()->tabMinWidth() : view.tabBarView()->tabDefaultWidth(), stripWidth);
    // Tab widths are floating-point numbers, hence the tolerance. The message adds the actual
    // width, which a failed QVERIFY would not print.
    QVERIFY2(qAbs(view.tabBarView()->cells().at(0)->width() - tabWidth) < 1e-4,
             qPrintable(QString::number(view.tabBarView()->cells().at(0)->width())));
}

void TestTWKSRTabView::theStyleDefaultChoosesAmongRegisteredCellClasses()
{
    // A copy of the kit's own cell class with another name and a height of 30 instead of 22, so a
    // difference in layout comes from the height. It must be registered before its name is written
    // to the defaults, since an unknown name selects the kit's own cells.
    HTSRTabBarItemCellProtocol tall = TWKSRTBISafariStyleCell::cellClass();
    tall.className = QStringLiteral("TestTallTabCell");
    tall.cellHeight = 30;
    HTSRTabBarItemCellProtocol::registerCellClass(tall);

    TWKSRTabView view;
    view.resize(400, 300);
    view.addItemWithLabel(QStringLiteral("A"), nullptr);
    view.show();
    defaults().setString(QStringLiteral("TestTallTabCell"), QStringLiteral("tabStyleClassName"));
    QCOMPARE(view.tabBarView()->cellClass().className, QStringLiteral("TestTallTabCell"));
    QCOMPARE(view.tabBarView()->height(), 30);
    // Strip and content must change together: 300 - 30 = 270.
    QCOMPARE(view.tabView()->geometry(), QRect(0, 30, 400, 270));
    // The tab was added under the old style and has to take the new height as well.
    QCOMPARE(view.tabBarView()->cells().at(0)->frame().height(), 30.0);

    // A name that is no registered cell class gives the kit's own cells.
    defaults().setString(QStringLiteral("QLabel"), QStringLiteral("tabStyleClassName"));
    QCOMPARE(view.tabBarView()->cellClass().className, QStringLiteral("TWKSRTBISafariStyleCell"));
    QCOMPARE(view.tabView()->geometry(), QRect(0, 22, 400, 278));
    // The view is back to the kit's own cells here, so the tall ones are chosen again to give the
    // removal of the key something to undo.
    defaults().setString(QStringLiteral("TestTallTabCell"), QStringLiteral("tabStyleClassName"));
    defaults().removeObjectForKey(QStringLiteral("tabStyleClassName"));
    QCOMPARE(view.tabBarView()->cellClass().className, QStringLiteral("TWKSRTBISafariStyleCell"));
}

// The columns previous and next hold the number of signals expected. Ctrl, Alt and Meta make the
// view leave the key alone, while Shift and the keypad flag make no difference.
void TestTWKSRTabView::commaAndFullStopAskForTheNeighbouringTab_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << 1 << 0;
    QTest::newRow("full stop") << int(Qt::Key_Period) << 0 << 0 << 1;
    QTest::newRow("keypad comma") << int(Qt::Key_Comma) << int(Qt::KeypadModifier) << 1 << 0;
    QTest::newRow("keypad decimal point") << int(Qt::Key_Period) << int(Qt::KeypadModifier) << 0 << 1;
    QTest::newRow("comma with shift") << int(Qt::Key_Comma) << int(Qt::ShiftModifier) << 1 << 0;
    QTest::newRow("comma with ctrl") << int(Qt::Key_Comma) << int(Qt::ControlModifier) << 0 << 0;
    QTest::newRow("full stop with alt") << int(Qt::Key_Period) << int(Qt::AltModifier) << 0 << 0;
    QTest::newRow("full stop with meta") << int(Qt::Key_Period) << int(Qt::MetaModifier) << 0 << 0;
    QTest::newRow("another key") << int(Qt::Key_A) << 0 << 0 << 0;
}

void TestTWKSRTabView::commaAndFullStopAskForTheNeighbouringTab()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, previous);
    QFETCH(int, next);
    // Qt hands a key press that a widget ignores to its parent, so the view is made a child of the
    // catcher. A key is either used or passed on: plain comma gives one signal and no key here,
    // comma with Ctrl no signal and one key.
    KeyCatcher parent;
    auto* view = new TWKSRTabView(&parent);
    QSignalSpy previousSpy(view, &TWKSRTabView::previousTabAction);
    QSignalSpy nextSpy(view, &TWKSRTabView::nextTabAction);
    // The event goes straight to the view, so nothing has to be shown or have the focus.
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(previousSpy.count()), previous);
    QCOMPARE(int(nextSpy.count()), next);
    // What the view does not take goes on to its parent.
    QCOMPARE(parent.keys.size(), previous + next == 0 ? 1 : 0);
}

// With three items the valid indices are 0 to 2, so 3 is the nearest one past the end and -1 the
// nearest below.
void TestTWKSRTabView::indicesOutsideTheItemsAreIgnoredWithOneLine_data()
{
    QTest::addColumn<std::function<void(TWKSRTabView&)>>("operation");
    QTest::newRow("remove beyond the end")
        << std::function<void(TWKSRTabView&)>([](TWKSRTabView& view) { view.removeItemAtIndex(3); });
    QTest::newRow("remove -1") << std::function<void(TWKSRTabView&)>(
        [](TWKSRTabView& view) { view.removeItemAtIndex(-1); });
    QTest::newRow("select beyond the end")
        << std::function<void(TWKSRTabView&)>([](TWKSRTabView& view) { view.selectItemAtIndex(7); });
    QTest::newRow("label set beyond the end") << std::function<void(TWKSRTabView&)>(
        [](TWKSRTabView& view) { view.setLabel(QStringLiteral("X"), 3); });
    // A QCOMPARE that fails in here returns from the lambda and not from the test, but Qt Test
    // still records the failure.
    QTest::newRow("label read beyond the end") << std::function<void(TWKSRTabView&)>(
        [](TWKSRTabView& view) { QCOMPARE(view.labelAtIndex(42), QString()); });
    QTest::newRow("view read at -5") << std::function<void(TWKSRTabView&)>(
        [](TWKSRTabView& view) { QCOMPARE(view.viewAtIndex(-5), nullptr); });
}

void TestTWKSRTabView::indicesOutsideTheItemsAreIgnoredWithOneLine()
{
    QFETCH(std::function<void(TWKSRTabView&)>, operation);
    TWKSRTabView view;
    RecordingDelegate recorder;
    for (const char* label : {"A", "B", "C"})
        view.addItemWithLabel(QLatin1String(label), nullptr);
    // Index 1 is neither the 0 that adding leaves selected nor the -1 of an empty view, so an
    // unwanted change of selection would show.
    view.selectItemAtIndex(1);
    view.setDelegate(&recorder);

    // Started after the setup, so the single line counted below comes from the operation.
    PlLog::Capture log;
    operation(view);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(QStringLiteral("*** ")));
    QCOMPARE(view.numberOfItems(), 3);
    QCOMPARE(view.selectedIndex(), 1);
    QCOMPARE(view.labelAtIndex(2), QStringLiteral("C"));
    QVERIFY(recorder.log.isEmpty());
}

void TestTWKSRTabView::theLoaderBuildsItAndItLaysItselfOut()
{
    // The macro must expand to a string literal, because the compiler joins it with the literal
    // that follows.
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/window-descriptions"));
    PlLog::Capture log;
    // The test owns the loaded tree through root. The outlets are borrowed pointers, found by
    // name, and must not be deleted on their own.
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestSessionTabs")));
    QVERIFY2(root, qPrintable(log.lines().join(QLatin1Char('\n'))));
    auto* view = PlWindowDescriptionLoader::outlet<TWKSRTabView>(root.get(), QStringLiteral("entryTabView"));
    QVERIFY(view);
    auto* split =
        PlWindowDescriptionLoader::outlet<TWKSplitView>(root.get(), QStringLiteral("entrySplitView"));
    QVERIFY(split->canDragFromOutside());
    root->show();
    // Its size arrived after it was made: the strip and the content follow it.
    QCOMPARE(view->size(), QSize(500, 300));
    QCOMPARE(view->tabBarView()->geometry(), QRect(0, 0, 500, 22));
    QCOMPARE(view->tabView()->geometry(), QRect(0, 22, 500, 278));
    // The only pane of its split view: no grip; "+" at 4 from the left edge.
    QVERIFY(!view->tabBarView()->hasSplitViewGrip());
    QCOMPARE(view->tabBarView()->newTabButton()->x(), 4);
}

// The test class is declared in a .cpp file, so its meta-object code has to be included after it,
// as the next line does; without that the program would not link.
PENLOFT_TEST_MAIN(TestTWKSRTabView)
#include "tst_twksrtabview.moc"
