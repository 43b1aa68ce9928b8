/*
 * Drives a tab view through adding, selecting and removing items and checks what the delegate
 * hears, which page is visible and where the keyboard focus goes. Items are built by a helper that
 * hands them over to the tab view and keeps a plain pointer for the comparisons. A recording
 * delegate writes each message into a log, so a test can compare the exact order of calls. Where
 * the delegate is attached matters: messages sent before that point are missing from the log, and
 * several tests use this to leave out their setup.
 */
#include "PenloftTest.h"
#include "PlTabView.h"
#include "PlTabViewItem.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Records every delegate message as "should A", "will A", "did A", "count 3".
class RecordingDelegate : public QObject, public PlTabViewDelegate
{
public:
    QStringList log;
    // The answer given to every "should" question, so false refuses any selection.
    bool allowSelection = true;
    // Runs after the question is logged and before it is answered, which lets a test change the
    // tab view in the middle of a selection.
    std::function<void(PlTabView*, PlTabViewItem*)> onShould;

    bool tabViewShouldSelectTabViewItem(PlTabView* view, PlTabViewItem* item) override
    {
        // The label is read before the hook runs, because the hook may remove the item.
        log.append(QStringLiteral("should ") + item->label());
        if (onShould)
            onShould(view, item);
        return allowSelection;
    }
    void tabViewWillSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        log.append(QStringLiteral("will ") + item->label());
    }
    void tabViewDidSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        log.append(QStringLiteral("did ") + item->label());
    }
    void tabViewDidChangeNumberOfTabViewItems(PlTabView* view) override
    {
        // The count is asked of the view at the time of the message, so the log also shows that
        // the change was already made when the delegate heard of it.
        log.append(QStringLiteral("count %1").arg(view->numberOfTabViewItems()));
    }
};

// The identifier is the label in lower case, so item "A" is found under "a". Ownership moves into
// the tab view with the unique_ptr, and the returned pointer is good until the item is removed.
// The view is set before the item is added; left null, the item has no page.
PlTabViewItem* addItem(PlTabView& tabView, const QString& label, QWidget* view = nullptr)
{
    auto item = std::make_unique<PlTabViewItem>(label.toLower());
    item->setLabel(label);
    item->setView(view);
    return tabView.addTabViewItem(std::move(item));
}

} // namespace

class TestPlTabView : public QObject
{
    Q_OBJECT

private slots:
    void itemsAreFoundByIndexAndIdentifier();
    void selectionRunsShouldWillDidOnlyForAChange();
    void aDelegateThatSaysNoKeepsTheSelection();
    void removingTheSelectedItemLeavesNothingSelected();
    void onlyTheSelectedViewIsShownAndFillsTheTabView();
    void removedViewsAreDeletedAndReplacedViewsKept();
    void aDelegateThatChangesTheItemsWhileAskedIsSurvived();
    void aDestroyedDelegateIsNoLongerCalled();
    void focusInAHiddenPageGoesToThePageShown_data();
    void focusInAHiddenPageGoesToThePageShown();
};

void TestPlTabView::itemsAreFoundByIndexAndIdentifier()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    tabView.setDelegate(&recorder);
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    // The delegate was attached before the items were added, so each addition is logged with the
    // count it led to.
    QCOMPARE(recorder.log, QStringList({QStringLiteral("count 1"), QStringLiteral("count 2")}));
    QCOMPARE(tabView.numberOfTabViewItems(), 2);
    QCOMPARE(tabView.tabViewItems(), QList<PlTabViewItem*>({a, b}));
    QCOMPARE(tabView.tabViewItemAtIndex(1), b);
    // An index just past the end and a negative one both give null.
    QCOMPARE(tabView.tabViewItemAtIndex(2), nullptr);
    QCOMPARE(tabView.tabViewItemAtIndex(-1), nullptr);
    QCOMPARE(tabView.indexOfTabViewItem(b), 1);
    QCOMPARE(tabView.indexOfTabViewItemWithIdentifier(QStringLiteral("a")), 0);
    QCOMPARE(tabView.indexOfTabViewItemWithIdentifier(QStringLiteral("z")), -1);
    QCOMPARE(a->tabView(), &tabView);
    // Adding selects nothing.
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);

    // An item of another tab view is neither found nor removed here.
    PlTabView other;
    PlTabViewItem* foreign = addItem(other, QStringLiteral("F"));
    QCOMPARE(tabView.indexOfTabViewItem(foreign), -1);
    QCOMPARE(tabView.indexOfTabViewItem(nullptr), -1);
    tabView.removeTabViewItem(foreign);
    QCOMPARE(other.numberOfTabViewItems(), 1);
    QCOMPARE(tabView.numberOfTabViewItems(), 2);
}

void TestPlTabView::selectionRunsShouldWillDidOnlyForAChange()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    // Attached after the items are in, so the log starts without their "count" messages.
    tabView.setDelegate(&recorder);

    tabView.selectTabViewItem(a);
    tabView.selectTabViewItemAtIndex(1);
    tabView.selectTabViewItem(b);        // already selected: nothing
    tabView.selectTabViewItemAtIndex(7); // no such item: nothing
    tabView.selectTabViewItem(nullptr);  // nothing
    QCOMPARE(recorder.log,
             QStringList({QStringLiteral("should A"), QStringLiteral("will A"), QStringLiteral("did A"),
                          QStringLiteral("should B"), QStringLiteral("will B"), QStringLiteral("did B")}));
    QCOMPARE(tabView.selectedTabViewItem(), b);
}

void TestPlTabView::aDelegateThatSaysNoKeepsTheSelection()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    addItem(tabView, QStringLiteral("B"));
    // A is selected before the delegate is attached, so the refusal below cannot touch it and the
    // log holds nothing about it.
    tabView.selectTabViewItem(a);
    tabView.setDelegate(&recorder);
    recorder.allowSelection = false;
    tabView.selectTabViewItemAtIndex(1);
    // A refusal ends the selection at the question: neither "will" nor "did" follows.
    QCOMPARE(recorder.log, QStringList({QStringLiteral("should B")}));
    QCOMPARE(tabView.selectedTabViewItem(), a);
}

void TestPlTabView::removingTheSelectedItemLeavesNothingSelected()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    tabView.selectTabViewItem(b);
    tabView.setDelegate(&recorder);

    tabView.removeTabViewItem(a); // not selected: the selection stays
    QCOMPARE(tabView.selectedTabViewItem(), b);
    tabView.removeTabViewItem(b);
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);
    QCOMPARE(tabView.numberOfTabViewItems(), 0);
    // Removing the selected item sends its count but no should, will or did, although the
    // selection changes to nothing.
    QCOMPARE(recorder.log, QStringList({QStringLiteral("count 1"), QStringLiteral("count 0")}));
}

void TestPlTabView::onlyTheSelectedViewIsShownAndFillsTheTabView()
{
    QWidget window;
    auto* tabView = new PlTabView(&window);
    tabView->setGeometry(10, 20, 300, 200);
    auto* first = new QWidget;
    auto* second = new QWidget;
    addItem(*tabView, QStringLiteral("A"), first);
    addItem(*tabView, QStringLiteral("B"), second);
    // A child widget counts as visible only when its window is shown, so without this the checks
    // for hidden pages would pass whatever the tab view did.
    window.show();
    QCOMPARE(first->parentWidget(), tabView);
    QVERIFY(!first->isVisible());
    QVERIFY(!second->isVisible());

    tabView->selectTabViewItemAtIndex(1);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    // The geometry is relative to the tab view, so it starts at 0, 0 although the tab view itself
    // sits at 10, 20.
    QCOMPARE(second->geometry(), QRect(0, 0, 300, 200));
    tabView->resize(320, 150);
    QCOMPARE(second->geometry(), QRect(0, 0, 320, 150));

    tabView->selectTabViewItemAtIndex(0);
    QVERIFY(first->isVisible());
    QVERIFY(!second->isVisible());
    // This page was hidden during the resize, so it must get the current size when it is shown and
    // not the 300 by 200 of before.
    QCOMPARE(first->geometry(), QRect(0, 0, 320, 150));
}

void TestPlTabView::removedViewsAreDeletedAndReplacedViewsKept()
{
    QWidget window;
    auto* tabView = new PlTabView(&window);
    tabView->resize(200, 100);
    // A QPointer turns null when its widget is destroyed, which is how the test tells a kept page
    // from a deleted one.
    QPointer<QWidget> original = new QWidget;
    PlTabViewItem* item = addItem(*tabView, QStringLiteral("A"), original);
    tabView->selectTabViewItem(item);
    window.show();
    QVERIFY(original->isVisible());

    // A replaced view is hidden and kept for the caller; the new one takes its place.
    QPointer<QWidget> replacement = new QWidget;
    item->setView(replacement);
    QVERIFY(original);
    QVERIFY(!original->isVisible());
    QCOMPARE(replacement->parentWidget(), tabView);
    QVERIFY(replacement->isVisible());
    QCOMPARE(replacement->geometry(), QRect(0, 0, 200, 100));

    // The view an item has when it is removed goes with it, once the event loop runs.
    tabView->removeTabViewItem(item);
    QVERIFY(replacement);
    QVERIFY(!replacement->isVisible());
    // No event loop runs in this test, so the pending deletions are delivered by hand. Up to here
    // the removed page is hidden but still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!replacement);
    QVERIFY(original);
    // The tab view let go of this page when it was replaced, so deleting it falls to the test.
    delete original.data();
}

void TestPlTabView::aDelegateThatChangesTheItemsWhileAskedIsSurvived()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    addItem(tabView, QStringLiteral("B"));
    tabView.setDelegate(&recorder);
    // The delegate removes the very item it is asked about.
    recorder.onShould = [](PlTabView* view, PlTabViewItem* item) { view->removeTabViewItem(item); };
    // The delegate still answers yes, so the selection can only stop because the tab view notices
    // that the item has gone. Carrying on with the old pointer would use a deleted item.
    tabView.selectTabViewItem(a);
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);
    QCOMPARE(tabView.numberOfTabViewItems(), 1);
    QCOMPARE(recorder.log, QStringList({QStringLiteral("should A"), QStringLiteral("count 1")}));
}

void TestPlTabView::aDestroyedDelegateIsNoLongerCalled()
{
    PlTabView tabView;
    auto recorder = std::make_unique<RecordingDelegate>();
    tabView.setDelegate(recorder.get());
    // The delegate is destroyed without being detached first, so the tab view has to find out by
    // itself.
    recorder.reset();
    QCOMPARE(tabView.delegate(), nullptr);
    // Adding and selecting would both call the delegate, so a pointer left behind would be used
    // here.
    tabView.selectTabViewItem(addItem(tabView, QStringLiteral("A")));
    QCOMPARE(tabView.selectedTabViewItem()->label(), QStringLiteral("A"));
}

void TestPlTabView::focusInAHiddenPageGoesToThePageShown_data()
{
    // How the first page comes to be hidden. Three roads in two window states make six rows.
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("windowActive");
    for (const bool active : {true, false}) {
        const char* state = active ? "active window" : "inactive window";
        for (const char* road : {"select", "remove then select", "new view"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(road), QLatin1String(state))))
                << QString::fromLatin1(road) << active;
    }
}

void TestPlTabView::focusInAHiddenPageGoesToThePageShown()
{
    QFETCH(QString, road);
    QFETCH(bool, windowActive);
    QWidget window;
    auto* field = new QLineEdit(&window); // outside the tab view: where Qt alone would send the focus
    auto* tabView = new PlTabView(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(tabView);
    // Pages whose typing widget sits inside a container that takes no focus itself.
    const auto page = [](QLineEdit** typing) {
        auto* container = new QWidget;
        *typing = new QLineEdit(container);
        return container;
    };
    QLineEdit* firstField = nullptr;
    QLineEdit* secondField = nullptr;
    QPointer<QWidget> firstPage = page(&firstField);
    QWidget* secondPage = page(&secondField);
    PlTabViewItem* first = addItem(*tabView, QStringLiteral("A"), firstPage);
    // On the "new view" road the second page is held back, so that it can replace the view of the
    // first item later.
    PlTabViewItem* second =
        addItem(*tabView, QStringLiteral("B"), road == QLatin1String("new view") ? nullptr : secondPage);
    tabView->selectTabViewItem(first);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    firstField->setFocus();
    // QWidget::focusWidget() gives the widget the window remembers, even while the window is
    // inactive. QApplication::focusWidget() follows the active window, so it is checked only after
    // the window is active again.
    QCOMPARE(window.focusWidget(), firstField);

    QWidget other; // another window (a dialog, the search window) is active meanwhile
    if (!windowActive) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(window.focusWidget(), firstField);
    }
    if (road == QLatin1String("select")) {
        tabView->selectTabViewItem(second);
    } else if (road == QLatin1String("remove then select")) {
        // Nothing is selected between these two calls, so the focus has to survive a moment with
        // no page shown.
        tabView->removeTabViewItem(first);
        tabView->selectTabViewItem(second);
    } else {
        first->setView(secondPage);
    }
    // The removed page is deleted later by the event loop, which has not run since, so the pointer
    // can still be used here on each road.
    QVERIFY(!firstPage->isVisible());
    QCOMPARE(window.focusWidget(), secondField);
    if (!windowActive) {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QCOMPARE(QApplication::focusWidget(), secondField);
    // The keys go to whatever widget has the focus and not straight to the expected field, so the
    // text shows where typing really lands.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QCOMPARE(secondField->text(), QStringLiteral("typed"));
    // The line edit dies with its page, so the page is tested first and a deleted field is never
    // read.
    QVERIFY(!firstPage || firstField->text().isEmpty()); // a removed page is gone by now
    QCOMPARE(field->text(), QString());
}

PENLOFT_TEST_MAIN(TestPlTabView)
#include "tst_pltabview.moc"
